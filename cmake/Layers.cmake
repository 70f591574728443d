# The layers of the source tree, enforced by the compiler: a library's include folder holds
# only the layers it may include, each a link named as it is included ("platform/...",
# "server/..."), so a wrong include does not compile. The allowed edges (tests/layers/
# layer_check.cpp checks the same table over the text, with the rules a compiler cannot see):
#
#   protocol   -> protocol
#   engine     -> protocol, platform (without platform/desktop)
#   desktop    -> engine, platform/desktop
#   game       -> engine, the game's subsystems (layer_check keeps them free of cycles)
#   app        -> game, desktop, app
#   server     -> protocol, server
#
# hs_layer_includes(TARGET VIEW FOLDER...) gives TARGET, and what links it, the folder VIEW of
# links to each FOLDER: "server" is the server's tree, "platform-core" is src/platform without
# its windowed backend, any other name is that folder of src/.
function(hs_layer_includes target view)
  set(dir ${CMAKE_BINARY_DIR}/layers/${view})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(folder ${ARGN})
    if(folder STREQUAL "server")
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/server ${dir}/server SYMBOLIC)
    elseif(folder STREQUAL "platform-core")
      file(MAKE_DIRECTORY ${dir}/platform)
      # Listed again when an entry is added, so a new file of the engine layer is seen.
      file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS
           ${PROJECT_SOURCE_DIR}/src/platform/*)
      foreach(entry ${entries})
        get_filename_component(leaf ${entry} NAME)
        if(NOT leaf STREQUAL "desktop")
          file(CREATE_LINK ${entry} ${dir}/platform/${leaf} SYMBOLIC)
        endif()
      endforeach()
    else()
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
