# What the built Windows programs carry: the application manifest (the
# Windows versions they are made for, asInvoker), and for the 32-bit one no
# import that Windows XP lacks (the calls newer Windows has that the C and
# C++ runtimes are known to reach for).
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<exe> [-DXP=1] -P programs.cmake
file(STRINGS ${PROGRAM} manifest REGEX "requestedExecutionLevel level=\"asInvoker\"")
file(STRINGS ${PROGRAM} supported REGEX "supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"")
if(NOT manifest OR NOT supported)
  message(FATAL_ERROR "${PROGRAM}: no application manifest with asInvoker and Windows 7 among its versions")
endif()
if(NOT XP)
  return()
endif()
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
set(newer GetTickCount64 GetFinalPathNameByHandleA GetFinalPathNameByHandleW InitializeConditionVariable
    WakeConditionVariable WakeAllConditionVariable SleepConditionVariableCS SleepConditionVariableSRW
    InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared ReleaseSRWLockExclusive ReleaseSRWLockShared
    TryAcquireSRWLockExclusive InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete CreateSymbolicLinkA
    CreateSymbolicLinkW GetFileInformationByHandleEx SetFileInformationByHandle CompareStringEx LCMapStringEx
    GetLocaleInfoEx FlsAlloc FlsGetValue FlsSetValue FlsFree CancelIoEx GetQueuedCompletionStatusEx
    QueryFullProcessImageNameA QueryFullProcessImageNameW CreateEventExA CreateEventExW CreateMutexExW
    CreateSemaphoreExW InitializeCriticalSectionEx GetSystemTimePreciseAsFileTime GetCurrentProcessorNumber
    GetErrorMode SetThreadErrorMode GetThreadId GetProcessIdOfThread RaiseFailFastException
    GetLogicalProcessorInformationEx)
set(found "")
foreach(call IN LISTS newer)
  if(dump MATCHES "[ \t]${call}\n")
    list(APPEND found ${call})
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${PROGRAM} imports what Windows XP does not have: ${found}")
endif()
