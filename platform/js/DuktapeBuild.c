/* The interpreter, compiled from the packaged amalgamated source with the execution-timeout check
   turned on (the packaged library is built without it). The check calls back into Script.cpp with
   the heap's user data. */
#define DUK_COMPILING_DUKTAPE
#include "duktape.h"

extern duk_bool_t td_js_exec_timeout_check(void* udata);

#undef DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) td_js_exec_timeout_check(udata)

#include "duktape.c"
