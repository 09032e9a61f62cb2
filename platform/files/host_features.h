// Tests: make the host's file systems look as if they lacked a feature the file calls use when
// it is there, to show the calls' other way on a disk that has it.
#pragma once

namespace pg::machine {

// Behave as if no file system had user extended attributes.
void SimulateNoExtendedAttributes(bool on);
// Write copies to unnamed files where the file system has them (on), or always to a temporary
// name (off), as on a file system without unnamed files.
void UseUnnamedCopies(bool on);

}  // namespace pg::machine
