# The Python package as a user installs it, offline: builds its wheel from a
# copy of bindings/python (so the source tree gets no build output), installs
# it into a new virtual environment (which sees Debian's pytest through the
# system site packages, but no modelinfo but the wheel's), and runs the
# package's tests there, the library found on the loader path.
#   PYTHON  Debian's python3, SOURCE the project, LIBRARY_DIR where
#   libmodelinfo_c.so.0 is, WORK a scratch folder
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE}/bindings/python/ DESTINATION ${WORK}/package PATTERN __pycache__ EXCLUDE PATTERN tests EXCLUDE
  PATTERN VERSION EXCLUDE PATTERN LICENSE EXCLUDE)
# The release and licence files the package links to, as their content.
file(COPY_FILE ${SOURCE}/VERSION ${WORK}/package/modelinfo/VERSION)
file(COPY_FILE ${SOURCE}/LICENSE ${WORK}/package/LICENSE)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n  exit ${status}\n${output}\n${errors}")
  endif()
  set(last_output "${output}" PARENT_SCOPE)
endfunction()

set(ENV{PIP_NO_INDEX} 1)
set(ENV{PIP_DISABLE_PIP_VERSION_CHECK} 1)
run(${PYTHON} -m build --no-isolation --wheel --outdir ${WORK}/dist ${WORK}/package)
file(GLOB wheels ${WORK}/dist/modelinfo-*-py3-none-any.whl)
list(LENGTH wheels count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one pure-Python wheel in ${WORK}/dist, found: ${wheels}")
endif()
run(${PYTHON} -m venv --system-site-packages ${WORK}/venv)
# A source install as the docs give it: pip offline, without build isolation,
# in a virtual environment that sees Debian's setuptools and wheel.
run(${PYTHON} -m venv --system-site-packages ${WORK}/source-venv)
run(${WORK}/source-venv/bin/python -m pip install --no-index --no-build-isolation --no-deps ${WORK}/package)
run(${WORK}/source-venv/bin/python -c "import modelinfo\nprint(modelinfo.__version__)")
file(STRINGS ${SOURCE}/VERSION release LIMIT_COUNT 1)
if(NOT last_output STREQUAL "${release}\n")
  message(FATAL_ERROR "the package installed from source says '${last_output}', not ${release}")
endif()
run(${WORK}/venv/bin/python -m pip install --no-index --no-deps ${wheels})

unset(ENV{PYTHONPATH})
unset(ENV{MODELINFO_C_LIBRARY})
set(ENV{LD_LIBRARY_PATH} ${LIBRARY_DIR})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
run(${WORK}/venv/bin/python -c "import modelinfo\nprint(modelinfo.__file__)")
if(NOT last_output MATCHES "^${WORK}/venv/")
  message(FATAL_ERROR "modelinfo came from ${last_output}, not from the wheel in ${WORK}/venv")
endif()
run(${WORK}/venv/bin/python -m pytest -q -p no:cacheprovider ${SOURCE}/bindings/python/tests)
message(STATUS "${last_output}")
