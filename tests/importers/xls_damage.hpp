#pragma once
// Damaged XLS files for the tests: a workbook from make_xls with one field
// changed, each one that FreeXL 1.0.6 would follow past its buffers, and what
// the reader answers instead.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "xls_writer.hpp"

namespace morva::testing {

// Offsets inside a file written by make_xls (512-byte sectors, the workbook
// stream or the mini stream from sector 1 on, the directory after it).
struct XlsBytes {
  std::string b;

  uint32_t u16(size_t at) const { return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8; }
  uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
  void put16(size_t at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
  }
  void put32(size_t at, uint32_t v) {
    put16(at, uint16_t(v & 0xFFFF));
    put16(at + 2, uint16_t(v >> 16));
  }
  static constexpr size_t kStream = 1024;  // sector 1
  size_t dir_entry(int i) const { return (u32(48) + 1) * 512 + 128 * size_t(i); }
  size_t fat_entry(uint32_t sector) const { return 512 + 4 * size_t(sector); }
  uint32_t stream_size() const { return u32(dir_entry(1) + 120); }
  // Where the `nth` record of `type` starts (its header).
  size_t record(uint16_t type, int nth = 0) const {
    for (size_t at = kStream; at + 4 <= kStream + stream_size(); at += 4 + u16(at + 2))
      if (u16(at) == type && nth-- == 0) return at;
    throw std::logic_error("record not found");
  }
};

struct DamagedXls {
  const char* name;
  std::string bytes;
  const char* error;  // after "Planilha XLS invalida: "
};

inline std::vector<DamagedXls> damaged_xls_files() {
  auto S = [](const char* s) { return XCell(std::string(s)); };
  const std::vector<std::pair<std::string, std::vector<XRow>>> sheets = {
      {"Fatura",
       {{S("Data"), S("Descrição"), S("Parcela"), S("Valor")},
        {S("05/01/2024"), S("PÃO DE AÇÚCAR"), S("02/10"), S("-1.234,56")},
        {S("06/01/2024"), S("PADARIA"), S(""), Num{19.99}},
        {DateCell{45306}, S("DATA EM CELULA"), S(""), Num{1}}}}};
  std::vector<DamagedXls> out;
  auto add = [&](const char* name, XlsLayout layout, auto&& change, const char* error) {
    XlsBytes x{make_xls(sheets, layout)};
    change(x);
    out.push_back({name, std::move(x.b), error});
  };

  // The directory entry's name is 64 bytes; a longer length sent FreeXL
  // reading its stack buffer past the end.
  add(
      "nome-longo.xls", {}, [](XlsBytes& x) { x.put16(x.dir_entry(0) + 64, 0x4500); },
      "nome de entrada do diretorio OLE2 invalido");
  // A string cut at the end of the SST whose rest is longer than the CONTINUE.
  add(
      "sst-cortado.xls", {.sst_record = 30},
      [](XlsBytes& x) {
        // After the counts: "Data" (3 + 8 bytes), then "Descrição", cut after
        // its fourth character; it now claims 0x7FFF.
        const size_t body = x.record(0x00FC) + 4;
        x.put16(body + 8 + 3 + 8, 0x7FFF);
      },
      "texto da tabela de textos (SST) maior que seu registro");
  // A text cell claiming more characters than its record holds.
  add(
      "label-longo.xls", {},
      [](XlsBytes& x) {
        const size_t at = x.record(0x00FD);  // LABELSST: row, col, xf, index
        x.put16(at, 0x0204);                 // now a LABEL of 0xFFFF wide characters
        x.put16(at + 4 + 6, 0xFFFF);
        x.b[at + 4 + 8] = 0x01;
      },
      "texto do registro LABEL maior que o registro");
  // The workbook's sector chain loops back to its first sector: FreeXL's
  // count of the last sector's bytes wraps around past the stream's size.
  add(
      "cadeia-em-laco.xls", {},
      [](XlsBytes& x) {
        const uint32_t last = (x.stream_size() + 511) / 512;
        x.put32(x.fat_entry(last), 1);
      },
      "cadeia de setores da pasta de trabalho maior que o fluxo");
  // A small workbook larger than the mini stream: FreeXL reads its records,
  // up to the workbook's size, from a buffer of the mini stream's size.
  add(
      "fluxo-reduzido.xls", {.mini_stream = true},
      [](XlsBytes& x) { x.put32(x.dir_entry(1) + 120, x.u32(x.dir_entry(0) + 120) + 512); },
      "pasta de trabalho maior que o fluxo reduzido");
  // A second DIMENSION in a sheet: FreeXL allocates the cells again each time.
  add(
      "dimensao-repetida.xls", {}, [](XlsBytes& x) { x.put16(x.record(0x0203), 0x0200); },
      "mais de um registro DIMENSION na mesma aba");
  // A cell written twice: FreeXL drops the first value's text (here the
  // date it writes out) without freeing it.
  add(
      "celula-repetida.xls", {},
      [](XlsBytes& x) {
        const size_t date = x.record(0x0203, 1), number = x.record(0x0203, 2);
        x.put16(number + 4, uint16_t(x.u16(date + 4)));
        x.put16(number + 6, uint16_t(x.u16(date + 6)));
      },
      "celula repetida na mesma aba");
  // A text cell record cut to nothing after the date cell: FreeXL takes its
  // row and column from the date's record and writes over the date.
  add(
      "celula-curta.xls", {}, [](XlsBytes& x) { x.put16(x.record(0x00FD, 10) + 2, 0); },
      "registro de celula truncado");
  // The first of two sheets without its DIMENSION: FreeXL gives the second
  // sheet its cells a second time, and the first are lost.
  {
    auto two = sheets;
    two.push_back({"Resumo", {{S("Total"), Num{1}}}});
    XlsBytes x{make_xls(two)};
    x.put16(x.record(0x0200), 0x00FF);
    out.push_back({"sem-dimensao.xls", std::move(x.b), "aba sem registro DIMENSION"});
  }
  // A DIFAT sector listing nothing but itself, announced 2^31 times: FreeXL
  // reads it again and again.
  add(
      "difat.xls", {},
      [](XlsBytes& x) {
        const uint32_t last = (x.stream_size() + 511) / 512;  // stream padding
        const size_t at = (last + 1) * 512;
        for (size_t i = 0; i < 512; i += 4) x.put32(at + i, 0xFFFFFFFF);
        x.put32(at + 508, last);
        x.put32(68, last);
        x.put32(72, 0x7FFFFFFF);
      },
      "cadeia DIFAT danificada");

  // A BIFF4 file (no compound-file wrapping) with an oversized LABEL.
  std::string legacy;
  auto rec = [&](uint16_t type, std::string body) {
    legacy += char(type & 0xFF);
    legacy += char(type >> 8);
    legacy += char(body.size() & 0xFF);
    legacy += char(body.size() >> 8);
    legacy += body;
  };
  rec(0x0409, std::string("\x00\x00\x10\x00\x00\x00", 6));
  rec(0x0204, std::string("\x00\x00\x00\x00\x00\x00\xFF\xFFxy", 10));
  rec(0x000A, "");
  out.push_back({"biff4.xls", legacy, "texto do registro LABEL maior que o registro"});
  return out;
}

}  // namespace morva::testing
