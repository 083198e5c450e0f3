// Keeps the engine library non-empty until its first sources land.
namespace {
[[maybe_unused]] int g_ibPlaceholder = 0;
}
