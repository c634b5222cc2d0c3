// `word` and `point`: settings that lay the variables out anew, with the
// ForFrames of long loop variables following their blocks.
#pragma once

namespace kx::exec {

// vars::Relayout, then every ForFrame of a long loop variable names its
// variable's new block; a program stopped inside a loop cannot `cont`.
void Relayout();

void WordStatement();
void PointStatement();

}  // namespace kx::exec
