// The FileNameBuffer: the one normaliser every file command puts its name
// argument through, and the default extensions it appends.
#pragma once
#include <string>
#include <string_view>

namespace kx::files {

inline constexpr int kNameStringMax = 31;  // bytes of the name string
inline constexpr int kDirectoryMax = 17;   // a name that is a directory path only

// Default extensions (written behind the '.' a name without extension ends in).
inline constexpr const char* kExtProgram = "KX";
inline constexpr const char* kExtData = "KXD";
inline constexpr const char* kExtMachineCode = "KXB";
inline constexpr const char* kExtPicture = "KXP";

enum class NameKind {
  kExplicit,     // the name has an extension (a final '.' was dropped)
  kNoExtension,  // the name ends in '.', ready for a default extension
  kNoName,       // the buffer holds only a directory part, possibly empty
};

// The name argument at the ProgramPointer: nothing (the end of the statement,
// or a ',' when comma_ends), or a string expression; a zero value counts as
// the empty string. Any other value is BadParameter.
std::string ReadNameArgument(bool comma_ends = false);

// Normalises `s` into the FileNameBuffer. FileNameTooLong for a string over
// 31 bytes or a directory part of 18 bytes or more.
NameKind NormaliseName(std::string_view s);

// The buffer as it stands.
std::string_view BufferName();
void SetBufferName(std::string_view name);
// Appends `ext` behind the buffer (whose name ends in '.').
void AppendToBuffer(std::string_view text);

// The two bytes behind the first '.' of the buffer are `ext2`, ignoring ASCII
// case; with at_end nothing may follow them.
bool ExtensionIs(std::string_view ext2, bool at_end);

// Everything up to and including the last '\', '/' or ':' of a DOS name
// (second bytes of double-byte characters are never taken for them).
std::string DirectoryPart(std::string_view name);

// The name handed to the platform layer: Shift-JIS turned into the host's
// UTF-8, so a '\' inside a double-byte character stays part of it.
std::string HostName(std::string_view sjis_name);

}  // namespace kx::files
