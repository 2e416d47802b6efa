# Reads every area's error header and writes the table of code names (src/codes) and the list of
# named constants its tests check the table against. Run by the build as a script:
#
#   cmake -DHEADERS="a.h;b.h" -DROOT=<source dir> -DTABLE=<out .cpp> -DLIST=<out .inc>
#         -P WomCodeNames.cmake
#
# A header declares its codes one to a line, as "inline constexpr uint32_t kName = VALUE;" with
# VALUE a hexadecimal or decimal number or an earlier name, or as
# "inline constexpr HRESULT kName = static_cast<HRESULT>(0x...u);". Any other line that holds
# "constexpr" stops the build: a code the table could not read would go unnamed.
cmake_minimum_required(VERSION 3.25)

set(_values "")
set(_all_names "")
set(_list_lines "")
foreach(header IN LISTS HEADERS)
    if(header STREQUAL "")
        continue()
    endif()
    file(RELATIVE_PATH _shown "${ROOT}" "${header}")
    file(STRINGS "${header}" _lines)
    set(_namespace "")
    foreach(line IN LISTS _lines)
        if(line MATCHES "^namespace ([A-Za-z_][A-Za-z0-9_]*) {")
            set(_namespace "${CMAKE_MATCH_1}::")
            continue()
        endif()
        if(NOT line MATCHES "constexpr")
            continue()
        endif()
        if(line MATCHES "^inline constexpr uint32_t (k[A-Za-z0-9]+) = (0x[0-9A-Fa-f]+|[0-9]+|k[A-Za-z0-9]+);$")
            set(_name "${CMAKE_MATCH_1}")
            set(_value "${CMAKE_MATCH_2}")
        elseif(line MATCHES "^inline constexpr HRESULT (k[A-Za-z0-9]+) = static_cast<HRESULT>\\((0x[0-9A-Fa-f]+)u?\\);$")
            set(_name "${CMAKE_MATCH_1}")
            set(_value "${CMAKE_MATCH_2}")
        else()
            message(FATAL_ERROR "${_shown}: a constant the code table cannot read: ${line}")
        endif()
        if(_value MATCHES "^k")
            if(NOT DEFINED _value_of_${_value})
                message(FATAL_ERROR "${_shown}: ${_name} names ${_value}, declared nowhere before")
            endif()
            set(_value "${_value_of_${_value}}")
        else()
            math(EXPR _value "${_value}" OUTPUT_FORMAT HEXADECIMAL)
            string(SUBSTRING "${_value}" 2 -1 _digits)
            string(TOUPPER "${_digits}" _digits)
            string(LENGTH "${_digits}" _length)
            while(_length LESS 8)
                string(PREPEND _digits "0")
                math(EXPR _length "${_length} + 1")
            endwhile()
            set(_value "${_digits}")
        endif()
        set(_value_of_${_name} "${_value}")
        string(APPEND _list_lines "WOM_CODE(${_namespace}${_name}, \"${_name}\")\n")
        # 0 is success whatever an area calls it; the table names failures.
        if(_value STREQUAL "00000000")
            continue()
        endif()
        if(NOT _value IN_LIST _values)
            list(APPEND _values "${_value}")
            set(_names_of_${_value} "${_name}")
        else()
            string(APPEND _names_of_${_value} " or ${_name}")
        endif()
    endforeach()
endforeach()

list(SORT _values)
set(_rows "")
foreach(value IN LISTS _values)
    string(APPEND _rows "    {0x${value}u, \"${_names_of_${value}}\"},\n")
endforeach()
list(LENGTH _values _count)

set(_table "// Written by cmake/WomCodeNames.cmake from the areas' error headers when the tree is built.
#include \"codes/code_table.h\"

const CodeName kCodeNames[] = {
${_rows}};
const uint32_t kCodeNameCount = ${_count};
")
set(_list "// Written by cmake/WomCodeNames.cmake: WOM_CODE(constant, name) for every named constant of
// the areas' error headers, success codes included.
${_list_lines}")

# Rewritten only when changed, so a build that changes no header compiles nothing again.
foreach(pair "TABLE;_table" "LIST;_list")
    list(GET pair 0 _out)
    list(GET pair 1 _text)
    set(_old "")
    if(EXISTS "${${_out}}")
        file(READ "${${_out}}" _old)
    endif()
    if(NOT _old STREQUAL "${${_text}}")
        file(WRITE "${${_out}}" "${${_text}}")
    endif()
endforeach()
