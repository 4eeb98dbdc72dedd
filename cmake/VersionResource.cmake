# veltrane_embed_version(<target> [FILE_VERSION a.b.c.d] [PRODUCT_VERSION a.b.c.d]
#                        [LANGUAGE 0x0407] [CODEPAGE 1252] [STRINGS Name Text ...])
# Gives an executable a version resource: a VS_VERSIONINFO block, generated at build
# time by veltrane_versiongen, in the ELF section ".veltrane_version". STRINGS override
# or extend the program's default strings; FILE_VERSION defaults to the project's.
include_guard(GLOBAL)

set(VELTRANE_VERSIONGEN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/VersionGen.cpp)

function(veltrane_embed_version target)
  cmake_parse_arguments(V "" "FILE_VERSION;PRODUCT_VERSION;LANGUAGE;CODEPAGE" "STRINGS" ${ARGN})
  if(NOT TARGET veltrane_versiongen)
    add_executable(veltrane_versiongen ${VELTRANE_VERSIONGEN_SOURCE})
    set_target_properties(veltrane_versiongen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  endif()
  if(NOT V_FILE_VERSION)
    set(V_FILE_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT V_PRODUCT_VERSION)
    set(V_PRODUCT_VERSION ${V_FILE_VERSION})
  endif()
  if(NOT V_LANGUAGE)
    set(V_LANGUAGE 0x0407)
  endif()
  if(NOT V_CODEPAGE)
    set(V_CODEPAGE 1252)
  endif()

  # Default strings, in the order they are stored; STRINGS replace or add.
  set(names CompanyName FileDescription FileVersion InternalName LegalCopyright
            OriginalFileName ProductName ProductVersion)
  set(text_CompanyName "Zentrovia")
  set(text_FileDescription "Verknüpfungen zu Dateien und Verzeichnissen anlegen")
  set(text_FileVersion "${V_FILE_VERSION}")
  set(text_InternalName "Verknüpfung auf Datei oder Verzeichnis anlegen")
  set(text_LegalCopyright "Copyright © 2026 Zentrovia")
  set(text_OriginalFileName "veltrane")
  set(text_ProductName "Veltrane")
  set(text_ProductVersion "${V_PRODUCT_VERSION}")
  list(LENGTH V_STRINGS count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "veltrane_embed_version(${target}): STRINGS needs name/text pairs")
  endif()
  while(V_STRINGS)
    list(POP_FRONT V_STRINGS name text)
    if(NOT name IN_LIST names)
      list(APPEND names ${name})
    endif()
    set(text_${name} "${text}")
  endwhile()

  set(description "FILE_VERSION=${V_FILE_VERSION}\nPRODUCT_VERSION=${V_PRODUCT_VERSION}\n")
  string(APPEND description "LANGUAGE=${V_LANGUAGE}\nCODEPAGE=${V_CODEPAGE}\n")
  foreach(name IN LISTS names)
    if(text_${name} MATCHES "[\r\n]")
      message(FATAL_ERROR "veltrane_embed_version(${target}): ${name} holds a line break")
    endif()
    string(APPEND description "STRING ${name}=${text_${name}}\n")
  endforeach()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_version)
  set(input ${dir}/version.txt)
  set(output ${dir}/version_resource.cpp)
  # Rewrite the description only when it changed, so the blob is not rebuilt each time.
  set(old "")
  if(EXISTS ${input})
    file(READ ${input} old)
  endif()
  if(NOT old STREQUAL description)
    file(WRITE ${input} "${description}")
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND veltrane_versiongen ${input} ${output}
    DEPENDS veltrane_versiongen ${input}
    COMMENT "Version resource for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
