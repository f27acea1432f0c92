#pragma once

// Marks of a widget whose model holds an edit that is not on the device yet.
inline constexpr char cbChangedColor[] = "#c3dfff"; // combo box Button colour
inline constexpr char leChangedColor[] = "#e9f3ff"; // line edit Base colour
