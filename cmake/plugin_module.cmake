# A plug-in module exports only the symbols its version script names (on ELF platforms) and
# keeps every library it links inside, so two plug-ins in one host never share a symbol.
function(sorto_export_only target version_script)
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${version_script}"
      "LINKER:--exclude-libs,ALL"
      "LINKER:--no-undefined"
    )
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  endif()
endfunction()
