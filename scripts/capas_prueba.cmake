# The layering test against planted sources: each case writes one file into an empty tree shaped
# like hub/src, runs capas.cmake on it and checks that it fails naming the file, or passes.
# Run as `cmake -DCAPAS=<scripts/capas.cmake> -DTEMP=<a scratch folder> -P capas_prueba.cmake`.
cmake_minimum_required(VERSION 3.25)

# "<file under hub/src>@<its one line, no semicolon>@<falla|pasa>"
set(CASOS
    "nube/cola.cpp@#include <sqlite3.h>@falla"
    "reglas/pagos.cpp@  if (sqlite3_changes64(db) == 0) return {}@falla"
    "http/router.cpp@#include <curl/curl.h>@falla"
    "extras/correo.cpp@#include <curl/urlapi.h>@falla"
    "estado/estado.hpp@#include <boost/asio/io_context.hpp>@falla"
    "api/ws.cpp@#  include <boost/beast.hpp>@falla"
    "bd/almacen.cpp@#include <zlib.h>@falla"
    "red/escucha.cpp@#include <sqlite3.h>@falla"
    "bd/sqlite.hpp@#include <sqlite3.h>@pasa"
    "bd/almacen.cpp@  sqlite3_busy_timeout(db, 5000)@pasa"
    "http/saliente.cpp@#include <curl/curl.h>@pasa"
    "http/saliente.hpp@#include <curl/urlapi.h>@pasa"
    "red/servidor.cpp@#include <boost/beast/websocket.hpp>@pasa"
    "http/archivos_web.cpp@#include <zlib.h>@pasa"
    "http/consulta.cpp@#include <boost/url/parse.hpp>@pasa"
    "api/ws.cpp@#include \"red/red.hpp\"@falla")
set(carpetas comun config identidad bd reglas http red estado acceso impresion extras nube panel respaldos api arranque)

set(malos "")
set(i 0)
foreach(caso IN LISTS CASOS)
  string(REPLACE "@" ";" partes "${caso}")
  list(GET partes 0 archivo)
  list(GET partes 1 linea)
  list(GET partes 2 esperado)
  set(raiz ${TEMP}/caso_${i})
  math(EXPR i "${i} + 1")
  file(REMOVE_RECURSE ${raiz})
  foreach(c IN LISTS carpetas)
    file(MAKE_DIRECTORY ${raiz}/${c})
  endforeach()
  file(WRITE ${raiz}/${archivo} "// planted\n${linea}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFUENTES=${raiz} -P ${CAPAS} RESULT_VARIABLE rc OUTPUT_VARIABLE salida
                  ERROR_VARIABLE salida)
  file(REMOVE_RECURSE ${raiz})
  if(esperado STREQUAL "falla")
    string(FIND "${salida}" "${archivo}:" donde)
    if(rc EQUAL 0 OR donde EQUAL -1)
      list(APPEND malos "debió fallar nombrando ${archivo}: ${linea}\n${salida}")
    endif()
  elseif(NOT rc EQUAL 0)
    list(APPEND malos "debió pasar: ${archivo}: ${linea}\n${salida}")
  endif()
endforeach()
if(malos)
  list(JOIN malos "\n" texto)
  message(FATAL_ERROR "${texto}")
endif()
list(LENGTH CASOS n)
message(STATUS "capas plantadas: ${n} casos")
