// What the cloud benchmarks' bare libcurl references share: one easy handle gathering each
// answer's body into a text, and the password sign-in the hub makes, for the token.
#pragma once
#include <curl/curl.h>

#include <string>

#include "comun/json.hpp"
#include "config/config.hpp"

namespace velantro::banco {

inline std::size_t juntar(char* d, std::size_t, std::size_t n, void* s) {
  static_cast<std::string*>(s)->append(d, n);
  return n;
}

// A handle whose answers land in `cuerpo`, with no proxy.
inline CURL* asa_curl(std::string& cuerpo) {
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, juntar);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &cuerpo);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  return h;
}

// Signs in on that handle (its connection stays open for the calls that follow); the token.
inline std::string entrar_con_curl(CURL* h, std::string& cuerpo, const ConfigNube& conf) {
  const std::string entrada = Json{{"email", conf.correo}, {"password", conf.clave}}.dump();
  curl_slist* ce = curl_slist_append(nullptr, ("apikey: " + conf.llave).c_str());
  ce = curl_slist_append(ce, "Content-Type: application/json");
  curl_easy_setopt(h, CURLOPT_URL, (conf.url + "/auth/v1/token?grant_type=password").c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, ce);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, entrada.c_str());
  cuerpo.clear();
  curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(ce);
  return Json::parse(cuerpo)["access_token"].get<std::string>();
}

}  // namespace velantro::banco
