# npm ci of package.json and package-lock.json from SRC into DIR; STAMP
# only when it worked (a failure is reported, and the tests that need the
# package fail).
file(MAKE_DIRECTORY ${DIR})
file(COPY ${SRC}/package.json ${SRC}/package-lock.json DESTINATION ${DIR})
execute_process(COMMAND ${NPM} ci --prefer-offline --no-audit --no-fund --loglevel=error
                WORKING_DIRECTORY ${DIR} RESULT_VARIABLE result)
if(result EQUAL 0)
  file(TOUCH ${STAMP})
else()
  message(WARNING "npm ci failed (${result}): the DOSBox-X tests will fail")
endif()
