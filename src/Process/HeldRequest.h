#pragma once

// A request taken from the user that acts on the device or a file until the model reports its
// end: the window's at a click, the command line's for its one command.
enum class HeldRequest { None, Save, Undo, Reboot, Restore, Import, Export };
