// The dispatch tables generated from the token table: every statement token
// and every function the tokenizer can produce reaches its handler; the
// tokens that are no statement raise Syntax.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/token_codes.h"
#include "shell/dispatch_tables.h"

namespace kx {
namespace {

struct Row {
  char table;
  int code;
  const char* name;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
#define KX_TOKEN(t, name, code, ...) {#t[0], code, #name},
#include "base/tokens.def"
#undef KX_TOKEN
  };
  return rows;
}

// Tokens that stand only inside other statements or expressions ("not a
// statement").
const std::set<int> kNoStatement = {tok::kTo,  tok::kStep, tok::kImagUnit, tok::kRes,       tok::kFn,
                                    tok::kNot, tok::kHex,  tok::kOr,       tok::kSemicolon, tok::kComma,
                                    tok::kRange, tok::kAnd};
// Words of other commands (`open ... for output as`, `on error`, `create`,
// `tron skip`) and values only (`date`, `time`).
const std::set<int> kNoCommandC = {tok::kCOutput, tok::kCAs, tok::kCSkip, tok::kCDate, tok::kCTime};
const std::set<int> kNoCommandD = {tok::kDError, tok::kDCreate};
// The file arrays named in `open`, and the print-only tab( and using(.
const std::set<int> kNoFunctionC = {tok::kCFile1, tok::kCFile2, tok::kCFile3, tok::kCTab, tok::kCUsing};

TEST(DispatchTables, EveryStatementTokenReachesItsHandler) {
  const exec::DispatchTables& t = shell::StatementTables();
  for (const Row& r : Rows()) {
    if (r.table == 'C' || r.table == 'D') continue;
    const bool statement_range = (r.code >= 0x80 && r.code <= 0xCF) || r.code == tok::kEqual;
    const bool handled = t.statement[r.code] != exec::NotAStatement;
    if (!statement_range) EXPECT_FALSE(handled) << r.name;
    else if (kNoStatement.count(r.code)) EXPECT_FALSE(handled) << r.name;
    else EXPECT_TRUE(handled) << r.name;
  }
  // Bytes below 0x80 and codes without a row never start a statement.
  for (int c = 0; c < 0x80; ++c) EXPECT_EQ(t.statement[c], exec::NotAStatement) << c;
  for (int c : {0xC4, 0xC6, 0xCF, 0xD0, 0xF3, 0xFF}) EXPECT_EQ(t.statement[c], exec::NotAStatement) << c;
}

TEST(DispatchTables, EveryCommandAndFunctionReachesItsHandler) {
  const exec::DispatchTables& t = shell::StatementTables();
  const eval::FunctionTables& f = shell::FunctionTables();
  for (const Row& r : Rows()) {
    if (r.table == 'C') {
      if (r.code < 0xB0) EXPECT_TRUE(t.command_c[r.code] != exec::NotAStatement || kNoCommandC.count(r.code)) << r.name;
      else EXPECT_TRUE(f.c[r.code] != nullptr || kNoFunctionC.count(r.code)) << r.name;
    } else if (r.table == 'D') {
      if (r.code < 0xC0) EXPECT_TRUE(t.command_d[r.code] != exec::NotAStatement || kNoCommandD.count(r.code)) << r.name;
      else EXPECT_NE(f.d[r.code], nullptr) << r.name;
    }
  }
  // Function codes without a row stay empty: the evaluator raises Syntax.
  for (int c = 0xF7; c <= 0xFB; ++c) EXPECT_EQ(f.d[c], nullptr) << c;
  for (int c = 0; c < 0x80; ++c) EXPECT_EQ(f.c[c], nullptr) << c;
}

}  // namespace
}  // namespace kx
