# The Wine prefix every run of the Wine tests starts from, made once per test
# run (about 5 to 45 seconds): cmake -DWINE64=... -DWINESERVER=... -DPREFIX=...
# -P make_prefix.cmake. Each run then has a prefix of its own beside it,
# with this one's registry and drive C:.
file(REMOVE_RECURSE ${PREFIX})
set(env WINEPREFIX=${PREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" --unset=DISPLAY --unset=WAYLAND_DISPLAY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${WINE64} wineboot -i RESULT_VARIABLE result)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${WINESERVER} -w)
if(NOT result EQUAL 0 OR NOT EXISTS ${PREFIX}/system.reg)
  message(FATAL_ERROR "wineboot could not make the prefix ${PREFIX}")
endif()
