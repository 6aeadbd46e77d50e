cmake_minimum_required(VERSION 3.25)

# The Qt modules a Windows build needs, named everywhere it is set up: the
# components CMake requires, the Windows workflow's module list and the
# Windows steps in docs/deploying.md must agree, or a Windows build stops
# at find_package.

# Each component that the base installation does not have: the installer's
# module, and the Windows steps' name for it.
set(extra_components WebEngineWidgets WebEngineCore Pdf SerialPort WebChannel Positioning)
set(module_WebEngineWidgets qtwebengine)
set(module_WebEngineCore qtwebengine)
set(module_Pdf qtpdf)
set(module_SerialPort qtserialport)
set(module_WebChannel qtwebchannel)
set(module_Positioning qtpositioning)
set(name_qtwebengine "Qt WebEngine")
set(name_qtpdf "Qt PDF")
set(name_qtserialport "Qt Serial Port")
set(name_qtwebchannel "Qt WebChannel")
set(name_qtpositioning "Qt Positioning")
# What comes with the base, and Qt's own build tools.
set(base_components Core Gui Widgets Network Svg Quick PrintSupport Test OpenGL LinguistTools)

file(GLOB_RECURSE cmake_files "${SOURCE_DIR}/CMakeLists.txt" "${SOURCE_DIR}/src/*CMakeLists.txt"
    "${SOURCE_DIR}/tests/CMakeLists.txt" "${SOURCE_DIR}/bench/CMakeLists.txt" "${SOURCE_DIR}/packaging/CMakeLists.txt")
set(required "")
foreach(file IN LISTS cmake_files)
    file(READ "${file}" text)
    string(REGEX MATCHALL "find_package\\(Qt6[^)]*COMPONENTS[^)]*\\)" calls "${text}")
    foreach(call IN LISTS calls)
        string(REGEX REPLACE ".*COMPONENTS" "" names "${call}")
        string(REPLACE ")" "" names "${names}")
        string(REGEX REPLACE "[ \t\r\n]+" ";" names "${names}")
        list(APPEND required ${names})
    endforeach()
endforeach()
list(REMOVE_ITEM required "")
list(REMOVE_DUPLICATES required)
if(NOT required)
    message(FATAL_ERROR "No Qt components found in the build files")
endif()

# Qt WebEngine itself needs Qt Positioning and Qt WebChannel.
set(modules "")
foreach(component IN LISTS required)
    if(component IN_LIST extra_components)
        list(APPEND modules ${module_${component}})
        if(module_${component} STREQUAL "qtwebengine")
            list(APPEND modules qtpositioning qtwebchannel)
        endif()
    elseif(NOT component IN_LIST base_components)
        message(FATAL_ERROR "Qt component ${component} is neither in the base nor mapped to a module here")
    endif()
endforeach()
list(REMOVE_DUPLICATES modules)

file(READ "${SOURCE_DIR}/.github/workflows/windows.yml" workflow)
string(REGEX MATCH "modules:[^\n]*" workflow_line "${workflow}")
string(REPLACE "modules:" "" workflow_modules "${workflow_line}")
string(STRIP "${workflow_modules}" workflow_modules)
string(REGEX REPLACE "[ \t]+" ";" workflow_modules "${workflow_modules}")

file(READ "${SOURCE_DIR}/docs/deploying.md" steps)
string(REGEX MATCH "from the Qt online installer, with the[^;]*components" steps_line "${steps}")
string(REGEX REPLACE "[ \t\r\n]+" " " steps_line "${steps_line}")

set(missing "")
foreach(module IN LISTS modules)
    if(NOT module IN_LIST workflow_modules)
        list(APPEND missing "${module} in .github/workflows/windows.yml")
    endif()
    if(NOT steps_line MATCHES "${name_${module}}[,; ]")
        list(APPEND missing "${name_${module}} in the Windows steps of docs/deploying.md")
    endif()
endforeach()
if(missing)
    string(REPLACE ";" "\n  " missing "${missing}")
    message(FATAL_ERROR "The Windows build needs Qt modules that are not named:\n  ${missing}")
endif()
message(STATUS "Windows Qt modules named everywhere: ${modules}")
