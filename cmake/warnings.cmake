# The warnings every build of the project's own code is compiled with.
set(CDRW_WARNING_FLAGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
function(cdrw_warnings target)
  target_compile_options(${target} PRIVATE ${CDRW_WARNING_FLAGS})
endfunction()
