// Linked into the release app library, whose relative relocations lld packs
// (src/CMakeLists.txt): the C library loads a library with packed ones only
// when it names the C library's marker version, and lld 14 does not add that
// itself. A reference to the marker's symbol, never read, names it.
__asm__(".symver dt_relr_marker, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern const char dt_relr_marker;
__attribute__((used, visibility("hidden"))) const char* const oruvelia_dt_relr_marker = &dt_relr_marker;
