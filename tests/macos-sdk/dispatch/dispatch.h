// Dispatch: the main queue, as documented on developer.apple.com.
#pragma once

// Queues are Objective-C objects, so ARC manages them. A submitted block runs later, and blocks on
// the main queue run one at a time on the main thread.
@protocol OS_dispatch_queue
@end
typedef id<OS_dispatch_queue> dispatch_queue_t;
typedef id<OS_dispatch_queue> dispatch_queue_main_t;
typedef void (^dispatch_block_t)(void);
typedef unsigned long long dispatch_time_t;
// The base for dispatch_time, whose delta is in nanoseconds: two seconds is 2000000000.
#define DISPATCH_TIME_NOW (0ull)

#ifdef __cplusplus
extern "C" {
#endif
// https://developer.apple.com/documentation/dispatch/1452921-dispatch_get_main_queue
dispatch_queue_main_t dispatch_get_main_queue(void);
// https://developer.apple.com/documentation/dispatch/1453057-dispatch_async
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
// https://developer.apple.com/documentation/dispatch/1420519-dispatch_time
dispatch_time_t dispatch_time(dispatch_time_t when, long long delta);
// https://developer.apple.com/documentation/dispatch/1452876-dispatch_after
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);
#ifdef __cplusplus
}
#endif
