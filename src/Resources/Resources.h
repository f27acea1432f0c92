#pragma once

// Registers the built-in images (":/icon.ico", ":/red_circle.png", ":/green_circle.png",
// ":/connection_scheme.png"). Call once at the start of main, before the application object;
// nothing registers them at load time.
void registerResources();
