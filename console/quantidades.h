#pragma once
// Quantities are shown, typed, totalled and exported with the decimals they have, up to four: a
// requisition of 282,5 never shows as 283, nor is 12,5 typed read as 125.

inline constexpr int kDecimaisQuantidade = 4;
inline constexpr const char* kFormatoQuantidade = ",0.####";
