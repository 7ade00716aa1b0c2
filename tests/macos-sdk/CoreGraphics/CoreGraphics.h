// CoreGraphics: geometry and the main display, as documented on developer.apple.com.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Geometry is passed by value in doubles, with a rectangle held as an origin and a size rather
// than two corners; CGMainDisplayID gives the ID from which CGDisplayBounds finds such a
// rectangle.
typedef double CGFloat;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
  CGFloat width;
  CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef struct CGRect CGRect;

typedef uint32_t CGDirectDisplayID;
// https://developer.apple.com/documentation/coregraphics/1456599-cgmaindisplayid
CGDirectDisplayID CGMainDisplayID(void);
// https://developer.apple.com/documentation/coregraphics/1456395-cgdisplaybounds
CGRect CGDisplayBounds(CGDirectDisplayID display);

#ifdef __cplusplus
}
#endif
