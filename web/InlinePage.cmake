# Writes OUTPUT: the page PAGE with each <script src="NAME"></script> and
# <link rel="stylesheet" href="NAME"> replaced by the file's content, taken
# from FOLDER (built files) or else SOURCES, so that the page is one file.
file(READ ${PAGE} page)
string(REGEX MATCHALL "<script src=\"[^\"]+\"></script>|<link rel=\"stylesheet\" href=\"[^\"]+\">" tags "${page}")
foreach(tag IN LISTS tags)
  string(REGEX REPLACE ".*(src|href)=\"([^\"]+)\".*" "\\2" name "${tag}")
  if(EXISTS ${FOLDER}/${name} AND NOT name STREQUAL "velmor.js")
    file(READ ${FOLDER}/${name} content)
  else()
    file(READ ${SOURCES}/${name} content)
  endif()
  if(tag MATCHES "^<script")
    # A script may not hold its own end tag.
    string(REPLACE "</script" "<\\/script" content "${content}")
    set(inline "<script>\n${content}\n</script>")
  else()
    set(inline "<style>\n${content}\n</style>")
  endif()
  string(REPLACE "${tag}" "${inline}" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
