#pragma once
// The readable form of a letter template: UTF-8 text with LF line ends that any editor
// shows and types, turned into the template's bytes (code page 850, CR LF, control
// bytes) and back, byte for byte.
//
// Each character stands for one byte: printable ASCII for itself, the characters of
// code page 850 for their bytes (the euro sign for 0xD5), and a symbol of the table in
// readable_symbols.txt for every other byte: ⌂ 127, ① .. ⑨ 1 .. 9, Ⓑ Ⓤ Ⓘ 16 17 18,
// ⍽ 255, and the control pictures ␀ .. ␟ for the other control bytes. Lines:
//   readable line end          CR LF
//   ␊                          LF alone (a readable line end right after it adds nothing)
//   ␍                          CR that ends no line
//   no line end at the end     no line end at the end
//   Ⓒ first on a line          the line is stored coded (each byte 33 .. 222 as 255
//                              minus it); stands exactly on the text lines that follow
//                              a "⌂C" line, as the merge decodes them

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zurtext {

// One symbol of the table.
struct ReadableSymbol {
  std::string kind;    // "template" or "help": the files it is used in
  char32_t symbol = 0;
  int byte = -1;       // 0 .. 255; -1 for the coded-line mark
  std::string meaning;
};

// The table of readable_symbols.txt, in its order.
const std::vector<ReadableSymbol>& ReadableSymbols();

// The coded-line mark, Ⓒ.
inline constexpr char32_t kCodedLineMark = 0x24B8;

// The readable form of a template's bytes. Every byte has one form, so ImportTemplate
// gives the bytes back unchanged.
std::string ExportTemplate(std::string_view bytes);

// The bytes of a piece of one line in the readable form, for messages: each byte as
// its character or its symbol (a CR or an LF too).
std::string ReadableText(std::string_view bytes);

// Encodings a readable file may come in: UTF-8, or ISO 8859-1 or Windows-1252 for the
// files of older offices.
enum class Encoding { kUtf8, kLatin1, kWindows1252 };

// "utf-8", "latin-1" (also "iso-8859-1") or "windows-1252" (also "cp1252"), in any
// case; false for any other name.
bool ParseEncoding(std::string_view name, Encoding& encoding);

// Where and why a readable file cannot become a template: 1-based line and column
// (characters) of the readable file; column 0 when the whole line is concerned.
struct ImportProblem {
  size_t line = 0;
  size_t column = 0;
  std::string reason;
};

// The template bytes of a readable file. False, with the first problem, for a file
// that is not in the encoding (for UTF-8, the reason offers --from-encoding), a
// character code page 850 cannot hold (named with its code point), a control
// character or a symbol that has no place in a template, a Ⓒ line outside a coded
// block, a text line in a coded block without Ⓒ, or a Ⓒ line that cannot be coded
// (its coded bytes would begin a directive or an include line). A UTF-8 byte-order
// mark at the start is skipped; a CR right before an LF is taken as part of the line end.
bool ImportTemplate(std::string_view readable, Encoding encoding, std::string& bytes,
                    ImportProblem& problem);

}  // namespace zurtext
