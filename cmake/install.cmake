# The installed layout, the same layout staged in the build tree, and the
# Debian package made from it with CPack.
#
#   bin/                velk (the launcher), velk-pd, velk-pctcp, velk-dump
#                       and the helper scripts velk-view, velk-edit, velk-print
#   share/velk/LANG/rc/ string.rc and config.rc of one language (en, ja): the
#                       defaults a new home directory is made from
#   share/man/man1/     velk.1, velk-dump.1
#   share/doc/velk/     README.md

set(VELK_LANGUAGES en ja)
set(VELK_HELPERS scripts/velk-view scripts/velk-edit scripts/velk-print)
set(VELK_MAN_PAGES man/velk.1 man/velk-dump.1)

# English lies in rc/ itself, every other language in rc/LANG/.
function(velk_language_dir out lang)
  if(lang STREQUAL "en")
    set(${out} ${CMAKE_SOURCE_DIR}/rc PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_SOURCE_DIR}/rc/${lang} PARENT_SCOPE)
  endif()
endfunction()

# The build tree gets the launcher beside the programs and share/velk/, so
# that build/velk works as the installed one does.
set(velk_stage_commands
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/scripts/velk ${CMAKE_BINARY_DIR}/velk)
foreach(lang ${VELK_LANGUAGES})
  velk_language_dir(dir ${lang})
  list(APPEND velk_stage_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/velk/${lang}/rc
    COMMAND ${CMAKE_COMMAND} -E copy ${dir}/string.rc ${dir}/config.rc
            ${CMAKE_BINARY_DIR}/share/velk/${lang}/rc/)
  install(FILES ${dir}/string.rc ${dir}/config.rc DESTINATION share/velk/${lang}/rc)
endforeach()
add_custom_target(velk_stage ALL ${velk_stage_commands}
  COMMENT "Staging the launcher and the shipped defaults" VERBATIM)

install(TARGETS velk-pd velk-pctcp velk-dump RUNTIME DESTINATION bin)
install(PROGRAMS scripts/velk ${VELK_HELPERS} DESTINATION bin)
# Manual pages go compressed, as Debian keeps them.
foreach(page ${VELK_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${name}.gz
    COMMENT "Compressing ${name}"
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/${page} ${CMAKE_BINARY_DIR}/man/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${page} VERBATIM)
  list(APPEND velk_man_outputs ${CMAKE_BINARY_DIR}/man/${name}.gz)
endforeach()
add_custom_target(velk_man ALL DEPENDS ${velk_man_outputs})
install(FILES ${velk_man_outputs} DESTINATION share/man/man1)
install(FILES README.md DESTINATION share/doc/velk)

set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "velk maintainers <velk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode web retriever and offline reader")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "velk fetches the addresses of a retrieval list over HTTP, keeps each \
document unchanged in a numbered file with a binary index, and lets you page \
through the index offline and view, print, save, move and erase documents, \
follow their links and keep bookmarks. Its files are Shift_JIS text; on a \
UTF-8 terminal everything is shown and typed in UTF-8. Menus come in English \
and Japanese.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# iconv (libc-bin) is essential; the helper scripts page and edit with these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "less, nano | vim-tiny | vim")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
