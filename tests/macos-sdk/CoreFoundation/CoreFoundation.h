// CoreFoundation: base types, strings, data, arrays, dictionaries, numbers,
// errors and run-loop sources, as documented on developer.apple.com.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Objects are opaque pointers here, and functions do all the work on them. Ownership follows the
// function names: a reference from a Create or Copy function must be given back with CFRelease,
// while one from a Get function is borrowed from its owner. A value that arrives untyped is
// checked by comparing its type ID before a cast. To run work on another thread's loop, a source
// is created, added to that loop in a mode and signalled, and the loop is then woken.
typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef double CFTimeInterval;
// Seconds from Core Foundation's own reference date, not the Unix epoch. It follows the system
// clock, so it can jump when the clock is set.
typedef CFTimeInterval CFAbsoluteTime;
typedef signed long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
// Every reference type converts to this silently, so the compiler cannot catch an object of the
// wrong kind.
typedef const void* CFTypeRef;
typedef uint32_t CFStringEncoding;
typedef int32_t OSStatus;

typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFArray* CFArrayRef;
// Points to the same struct as CFArrayRef but without const, so it passes where an array is read,
// and not the other way round.
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef struct __CFError* CFErrorRef;
typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;
typedef const struct __CFURL* CFURLRef;

// A start and a count, not a start and an end: location 2 with length 3 covers indexes 2, 3 and 4.
typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;

enum { kCFStringEncodingUTF8 = 0x08000100 };

// The type chosen fixes how many bytes CFNumberGetValue writes, so the variable behind its pointer
// must match: 8 bytes for kCFNumberSInt64Type, the size of an int for kCFNumberIntType.
typedef enum : CFIndex { kCFNumberSInt64Type = 4, kCFNumberIntType = 9 } CFNumberType;

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFRunLoopMode kCFRunLoopDefaultMode;

// https://developer.apple.com/documentation/corefoundation/1521153-cfrelease
void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);

CFTypeID CFStringGetTypeID(void);
// Counts UTF-16 code units, so it is not the byte length in UTF-8.
CFIndex CFStringGetLength(CFStringRef theString);
// The worst case, without the terminating null. Ten units in UTF-8 can need 30 bytes, so the
// buffer for CFStringGetCString must hold 31.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// Returns false when the buffer is too small or the text cannot be converted; the buffer's content
// is then not to be used.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// Gives null when the bytes are not valid in the encoding, so text from outside needs a check
// before use.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const uint8_t* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);

typedef enum : CFIndex {
  kCFCompareLessThan = -1,
  kCFCompareEqualTo = 0,
  kCFCompareGreaterThan = 1
} CFComparisonResult;
typedef CFOptionFlags CFStringCompareFlags;
// Equality is 0, so compare with kCFCompareEqualTo; used directly as a condition, the result is
// true for strings that differ.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions);

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

CFTypeID CFURLGetTypeID(void);
CFURLRef CFURLCreateWithBytes(CFAllocatorRef allocator, const UInt8* URLBytes, CFIndex length,
                              CFStringEncoding encoding, CFURLRef baseURL);
CFStringRef CFURLGetString(CFURLRef anURL);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);
Boolean CFURLCopyResourcePropertyForKey(CFURLRef url, CFStringRef key,
                                        void* propertyValueTypeRefPtr, CFErrorRef* error);
extern const CFStringRef kCFURLVolumeAvailableCapacityForImportantUsageKey;

CFDataRef CFDataCreate(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length);

typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);
typedef struct {
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;
} CFArrayCallBacks;
extern const CFArrayCallBacks kCFTypeArrayCallBacks;
CFTypeID CFArrayGetTypeID(void);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks);
void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value);
CFIndex CFArrayGetCount(CFArrayRef theArray);
// The element is borrowed from the array, and the index must lie from 0 to the count less one.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

CFTypeID CFDictionaryGetTypeID(void);
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);

CFTypeID CFNumberGetTypeID(void);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

CFIndex CFErrorGetCode(CFErrorRef err);
CFStringRef CFErrorCopyDescription(CFErrorRef err);

typedef struct {
  CFIndex version;
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFStringRef (*copyDescription)(const void* info);
  Boolean (*equal)(const void* info1, const void* info2);
  uintptr_t (*hash)(const void* info);
  void (*schedule)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
  void (*cancel)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
  void (*perform)(void* info);
} CFRunLoopSourceContext;

// Finished means the mode had no source or timer to wait for. The call then returns at once, and a
// loop repeating it would spin.
typedef enum : int32_t {
  kCFRunLoopRunFinished = 1,
  kCFRunLoopRunStopped = 2,
  kCFRunLoopRunTimedOut = 3,
  kCFRunLoopRunHandledSource = 4
} CFRunLoopRunResult;

CFRunLoopRef CFRunLoopGetMain(void);
CFRunLoopRef CFRunLoopGetCurrent(void);
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled);
void CFRunLoopStop(CFRunLoopRef rl);
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef allocator, CFIndex order,
                                         CFRunLoopSourceContext* context);
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
// Only marks the source as ready. A sleeping loop does not notice until CFRunLoopWakeUp, and
// several signals before it runs can lead to a single perform call.
void CFRunLoopSourceSignal(CFRunLoopSourceRef source);
void CFRunLoopWakeUp(CFRunLoopRef rl);

// Stream client context, as CFNetwork's proxy auto-configuration takes it.
typedef struct {
  CFIndex version;
  void* info;
  void* (*retain)(void* info);
  void (*release)(void* info);
  CFStringRef (*copyDescription)(void* info);
} CFStreamClientContext;

#ifdef __cplusplus
}
#endif
