// Byte-level text helpers every module may use.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velantro {

// ASCII letters lowered; every other byte (UTF-8 included) stays as it is.
std::string minusculas(std::string_view t);

// Full Unicode lower-casing (root locale), for matching addresses typed by people.
std::string minusculas_unicode(std::string_view t);

// A person's name as typed, folded for comparing: trimmed, every run of white space one space,
// case folded and accents (combining marks after canonical decomposition) dropped, so
// "  Mesero   DÓS " and "mesero dos" are one name.
std::string nombre_normalizado(std::string_view t);

// The text without Unicode white space at either end (UTF-8).
std::string_view recortar(std::string_view t);

// ASCII case-insensitive equality; other bytes must be equal.
bool iguales_sin_mayusculas(std::string_view a, std::string_view b);

// The value of one hex digit, either case; -1 for any other byte.
int valor_hex(char c);

// Length of the well-formed UTF-8 sequence at the start of `t` (no overlong forms, no
// surrogates, nothing past U+10FFFF), 0 when it is not one or `t` is empty.
std::size_t largo_utf8(std::string_view t);

// The bytes with each one that starts no well-formed UTF-8 sequence replaced by U+FFFD, so the
// result is always valid UTF-8.
std::string utf8_reemplazado(std::string_view bytes);

// The first n characters (code points) of a UTF-8 text; a byte that starts no well-formed
// sequence counts as one character. The whole text when it is shorter.
std::string_view primeros_caracteres(std::string_view t, std::size_t n);
// Characters (code points) of a UTF-8 text: "ñ" counts one.
std::size_t caracteres(std::string_view t);

}  // namespace velantro
