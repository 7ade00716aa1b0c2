// Foundation: the root object, strings, data, arrays, URLs, requests and
// responses, errors and dictionaries, the process's activities, as documented
// on developer.apple.com.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#include <dispatch/dispatch.h>

// The classes wrap C buffers and paths as objects, and those objects feed each other: bytes become
// strings, strings become URLs, and URLs become requests and responses. Under ARC the compiler
// manages their lifetime, so the bridging functions are needed where ownership passes to or from
// Core Foundation. The geometry types are plain aliases of the CoreGraphics ones and need no
// conversion.
typedef bool BOOL;  // arm64
// These expand to compiler keywords of type BOOL rather than to 1 and 0, so that @YES boxes a
// boolean and not an integer.
#define YES __objc_yes
#define NO __objc_no
#ifndef nil
#define nil nullptr
#endif
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;

#ifdef __cplusplus
extern "C" {
#endif
NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h);
NSPoint NSMakePoint(CGFloat x, CGFloat y);
#ifdef __cplusplus
}
#endif

@protocol NSObject
- (BOOL)isKindOfClass:(Class)aClass;
@end

@protocol NSCopying
@end

__attribute__((objc_root_class))
@interface NSObject <NSObject>
+ (instancetype)alloc;
+ (Class)class;
- (instancetype)init;
- (id)copy;
@end

@class NSData;

typedef NSUInteger NSStringEncoding;
enum { NSUTF8StringEncoding = 4 };

// The initializer takes a length in bytes and gives nil when they are not valid in the encoding,
// while the length property counts UTF-16 units.
@interface NSString : NSObject <NSCopying>
- (instancetype)initWithBytes:(const void*)bytes
                       length:(NSUInteger)len
                     encoding:(NSStringEncoding)encoding;
- (NSData*)dataUsingEncoding:(NSStringEncoding)encoding allowLossyConversion:(BOOL)lossy;
- (BOOL)isEqualToString:(NSString*)aString;
@property(readonly) NSUInteger length;
@end

@interface NSData : NSObject
+ (instancetype)dataWithBytesNoCopy:(void*)bytes length:(NSUInteger)length freeWhenDone:(BOOL)b;
// The pointer is good only while the data object lives, and no null byte ends the content, so use
// it together with length.
@property(readonly) const void* bytes;
@property(readonly) NSUInteger length;
@end

@interface NSArray<ObjectType> : NSObject
+ (instancetype)arrayWithObjects:(const ObjectType[])objects count:(NSUInteger)cnt;
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndexedSubscript:(NSUInteger)idx;
@end

@interface NSMutableArray<ObjectType> : NSArray<ObjectType>
+ (instancetype)array;
- (void)addObject:(ObjectType)anObject;
@end

@interface NSDictionary<KeyType, ObjectType> : NSObject
@end

@interface NSMutableDictionary<KeyType, ObjectType> : NSDictionary<KeyType, ObjectType>
+ (instancetype)dictionary;
- (void)setObject:(ObjectType)obj forKeyedSubscript:(KeyType<NSCopying>)key;
@end

@interface NSURL : NSObject <NSCopying>
+ (instancetype)URLWithString:(NSString*)URLString;
+ (NSURL*)fileURLWithPath:(NSString*)path isDirectory:(BOOL)isDir;
+ (NSURL*)fileURLWithFileSystemRepresentation:(const char*)path
                                  isDirectory:(BOOL)isDir
                                relativeToURL:(NSURL*)baseURL;
@property(readonly, copy) NSURL* URLByResolvingSymlinksInPath;
@property(readonly, copy) NSString* absoluteString;
// The C string belongs to the URL object; copy it if it must outlast the URL.
@property(readonly) const char* fileSystemRepresentation;
@property(readonly, getter=isFileURL) BOOL fileURL;
@end

@interface NSURLRequest : NSObject
+ (instancetype)requestWithURL:(NSURL*)URL;
@property(readonly, copy) NSURL* URL;
@end

@interface NSURLResponse : NSObject
@end

@interface NSHTTPURLResponse : NSURLResponse
- (instancetype)initWithURL:(NSURL*)url
                 statusCode:(NSInteger)statusCode
                HTTPVersion:(NSString*)HTTPVersion
               headerFields:(NSDictionary<NSString*, NSString*>*)headerFields;
@end

typedef NSString* NSErrorDomain;
extern NSErrorDomain const NSURLErrorDomain;
enum {
  NSURLErrorBadURL = -1000,
  NSURLErrorCannotParseResponse = -1017,
};

@interface NSError : NSObject
+ (instancetype)errorWithDomain:(NSErrorDomain)domain
                           code:(NSInteger)code
                       userInfo:(NSDictionary<NSString*, id>*)dict;
@end

// Moving an object's ownership to and from Core Foundation under ARC.
inline CFTypeRef CFBridgingRetain(id X) { return (__bridge_retained CFTypeRef)X; }
// Hands a reference the caller owns to ARC, which releases it later. Use it on Create or Copy
// results; on a borrowed reference it would cause one release too many.
inline id CFBridgingRelease(CFTypeRef X) { return (__bridge_transfer id)X; }

typedef uint64_t NSActivityOptions;
enum : NSActivityOptions {
  NSActivityIdleSystemSleepDisabled = 1ULL << 20,
  // Bit 20 is 0x00100000, which already lies within 0x00FFFFFF, so the result is 0x00FFFFFF and
  // idle sleep is held off too.
  NSActivityUserInitiated = 0x00FFFFFFULL | NSActivityIdleSystemSleepDisabled,
};

// The object returned by beginActivityWithOptions is the token for endActivity, so keep it for as
// long as the activity should last.
@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
- (id<NSObject>)beginActivityWithOptions:(NSActivityOptions)options reason:(NSString*)reason;
- (void)endActivity:(id<NSObject>)activity;
@end
