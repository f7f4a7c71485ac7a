# The hub's folders include downward only: a file of hub/src/<folder>/ may include headers of its
# own folder and of the folders listed for it here; a third-party library with a home of its own
# (the table TERCEROS below) is included only there.
# Run as `cmake -DFUENTES=<hub/src> -P capas.cmake`; fails listing every include a folder may not
# make. The table is the one of hub/src/README.md.
cmake_minimum_required(VERSION 3.25)

set(ABAJO_comun "")
set(ABAJO_config comun)
set(ABAJO_identidad comun)
set(ABAJO_bd comun)
set(ABAJO_reglas bd comun)
set(ABAJO_http comun)
set(ABAJO_red http comun)
set(ABAJO_estado comun config identidad bd reglas http)
set(ABAJO_acceso estado http reglas bd config comun)
# Work with other machines and services: everything above, never the handlers, the network layer
# or the start-up.
set(ABAJO_servicios acceso estado http reglas bd config identidad comun)
foreach(f impresion extras nube panel respaldos)
  set(ABAJO_${f} ${ABAJO_servicios})
endforeach()
set(ABAJO_api impresion extras nube panel respaldos ${ABAJO_servicios})
set(ABAJO_arranque api red impresion extras nube panel respaldos ${ABAJO_servicios})
set(CARPETAS comun config identidad bd reglas http red estado acceso impresion extras nube panel respaldos api
             arranque)

# Includes allowed against the table while a move is under way, as "<folder> <included folder>".
# An exception no include needs any more fails too, so the list only shrinks. None today.
set(EXCEPCIONES "")

# Third-party headers with one home, as "<header regex> <path prefix under hub/src> <library>": the
# network runtime in red/, libcurl (its URL parser too) in the one outbound client, SQLite in the
# store, zlib in http/. Any other file that includes one fails, and so does a call of SQLite's C
# API outside bd/ (its header comes with the store's own).
set(TERCEROS
    "^boost/(asio|beast)([./]|$) red/ Asio/Beast"
    "^curl/ http/saliente. libcurl"
    "^sqlite3(ext)?\\.h$ bd/ SQLite"
    "^zlib\\.h$ http/ zlib")

if(NOT FUENTES)
  message(FATAL_ERROR "capas.cmake: FUENTES must name hub/src")
endif()
file(GLOB_RECURSE archivos RELATIVE ${FUENTES} ${FUENTES}/*.cpp ${FUENTES}/*.hpp)
list(SORT archivos)
set(fallas "")
set(usadas "")
foreach(a IN LISTS archivos)
  string(REGEX MATCH "^[^/]+" de "${a}")
  file(STRINGS ${FUENTES}/${a} terceros REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(l IN LISTS terceros)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" incluido "${l}")
    foreach(t IN LISTS TERCEROS)
      string(REPLACE " " ";" t "${t}")
      list(GET t 0 patron)
      list(GET t 1 casa)
      list(GET t 2 biblioteca)
      string(LENGTH "${casa}" largo)
      string(SUBSTRING "${a}" 0 ${largo} prefijo)
      if(incluido MATCHES "${patron}" AND NOT prefijo STREQUAL casa)
        list(APPEND fallas "${a}: solo ${casa} incluye ${biblioteca} (<${incluido}>)")
      endif()
    endforeach()
  endforeach()
  if(NOT de STREQUAL "bd")
    file(STRINGS ${FUENTES}/${a} crudas REGEX "sqlite3_[a-z0-9_]*[ \t]*\\(")
    if(crudas)
      list(APPEND fallas "${a}: solo bd/ llama a SQLite (usa bd::Conexion)")
    endif()
  endif()
  file(STRINGS ${FUENTES}/${a} lineas REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(l IN LISTS lineas)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" incluido "${l}")
    string(REGEX MATCH "^[^/]+" a_carpeta "${incluido}")
    # Only the hub's own folders; generated headers and same-folder names without a path pass.
    if(NOT incluido MATCHES "/" OR NOT IS_DIRECTORY ${FUENTES}/${a_carpeta})
      continue()
    endif()
    if(a_carpeta STREQUAL de AND de IN_LIST CARPETAS)
      continue()
    endif()
    if("${de} ${a_carpeta}" IN_LIST EXCEPCIONES)
      list(APPEND usadas "${de} ${a_carpeta}")
      continue()
    endif()
    if(NOT de IN_LIST CARPETAS)
      list(APPEND fallas "${a}: la carpeta ${de}/ no está en la tabla de capas")
    elseif(NOT a_carpeta IN_LIST ABAJO_${de})
      list(APPEND fallas "${a}: ${de}/ no puede incluir \"${incluido}\"")
    endif()
  endforeach()
endforeach()
foreach(e IN LISTS EXCEPCIONES)
  if(NOT e IN_LIST usadas)
    list(APPEND fallas "excepción sin uso (bórrala de scripts/capas.cmake): ${e}")
  endif()
endforeach()
if(fallas)
  list(JOIN fallas "\n" texto)
  message(FATAL_ERROR "${texto}")
endif()
list(LENGTH archivos n)
message(STATUS "capas: ${n} archivos, cada include hacia abajo")
