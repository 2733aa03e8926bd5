# Checks on what the bundle links. The plug-in must not reach the audio
# device layer (ALSA, D-Bus real-time promotion) through any target it
# links, and the shared libraries it needs at load time must stay within a
# known list.

# The names of every target and library `target` links, directly or through
# the targets it links (their LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES).
function(rk_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
    if(interface_links)
      list(APPEND queue ${interface_links})
    endif()
    get_target_property(type ${item} TYPE)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  list(SORT seen)
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Writes the closure of `target` to `file`, one name a line; deferred to the
# end of the configuration so that every target exists.
function(rk_write_link_closure target file)
  rk_link_closure(${target} closure)
  list(JOIN closure "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
