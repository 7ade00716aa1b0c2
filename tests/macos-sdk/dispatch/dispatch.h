// Dispatch: the main queue, as documented on developer.apple.com.
#pragma once

@protocol OS_dispatch_queue
@end
typedef id<OS_dispatch_queue> dispatch_queue_t;
typedef id<OS_dispatch_queue> dispatch_queue_main_t;
typedef void (^dispatch_block_t)(void);

#ifdef __cplusplus
extern "C" {
#endif
// https://developer.apple.com/documentation/dispatch/1452921-dispatch_get_main_queue
dispatch_queue_main_t dispatch_get_main_queue(void);
// https://developer.apple.com/documentation/dispatch/1453057-dispatch_async
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
#ifdef __cplusplus
}
#endif
