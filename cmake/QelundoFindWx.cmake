# wxWidgets 3.2 (core and base) as one imported target, qelundo::wxWidgets,
# for qelundo-wx and its users: the build and the installed package find it
# the same way (CMake's FindwxWidgets, which runs wx-config on Unix).
# Sets qelundo_wxWidgets_FOUND.
if(TARGET qelundo::wxWidgets)
    set(qelundo_wxWidgets_FOUND TRUE)
    return()
endif()
if(qelundo_wx_REQUIRED)
    find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
else()
    find_package(wxWidgets 3.2 QUIET COMPONENTS core base)
endif()
if(NOT wxWidgets_FOUND)
    set(qelundo_wxWidgets_FOUND FALSE)
    return()
endif()
add_library(qelundo::wxWidgets INTERFACE IMPORTED)
set(_qelundo_wx_options ${wxWidgets_CXX_FLAGS})
list(FILTER _qelundo_wx_options EXCLUDE REGEX "^-[ID]")
set_target_properties(qelundo::wxWidgets PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${wxWidgets_INCLUDE_DIRS}"
    INTERFACE_COMPILE_DEFINITIONS "${wxWidgets_DEFINITIONS}"
    INTERFACE_COMPILE_OPTIONS "${_qelundo_wx_options}"
    INTERFACE_LINK_LIBRARIES "${wxWidgets_LIBRARIES}")
unset(_qelundo_wx_options)
set(qelundo_wxWidgets_FOUND TRUE)
