# The hub's folders include downward only: a file of hub/src/<folder>/ may include headers of its
# own folder and of the folders listed for it here (third-party headers, in <>, are not checked).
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

# Includes still waiting for their move, as "<folder> <included folder>". An exception no include
# needs any more fails too, so the list only shrinks.
set(EXCEPCIONES
    "acceso arranque"
    "api arranque"
    "bd estado"
    "bd http"
    "bd reglas"
    "comun reglas"
    "estado api"
    "http estado"
    "impresion arranque")

if(NOT FUENTES)
  message(FATAL_ERROR "capas.cmake: FUENTES must name hub/src")
endif()
file(GLOB_RECURSE archivos RELATIVE ${FUENTES} ${FUENTES}/*.cpp ${FUENTES}/*.hpp)
list(SORT archivos)
set(fallas "")
set(usadas "")
foreach(a IN LISTS archivos)
  string(REGEX MATCH "^[^/]+" de "${a}")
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
