// What a display does: present the machine's screens and feed its keyboard buffer.
#pragma once

namespace sv {

class Machine;

class Display {
 public:
  virtual ~Display() = default;

  // Text was printed, the screen cleared or the mode switched. Cheap to call; a display that
  // presents here keeps to a modest rate and never waits.
  virtual void screenChanged(Machine&) {}

  // The mode is about to switch (the screen still shows the old mode).
  virtual void beforeModeSwitch(Machine&) {}

  // readKey is about to look into the buffer: present the screen and push any keys that arrived.
  // Once per main-loop pass, so a display may pace the loop here.
  virtual void keyPoll(Machine& machine) = 0;

  // The machine waits for a file (a pipe nobody writes yet, a slow or endless source) or reads a
  // long one: look at events, so that closing the window or Ctrl+C still ends the program, and
  // put typed keys into the buffer. Called every fileLookInterval while the read lasts; never waits.
  virtual void waiting(Machine&) {}

  // A display may end the program from any hook (the window closed, Ctrl+C) with machine.endProgram().

  // Give back the terminal or desktop as it was. Called when the program ends, on every path, and
  // possibly more than once: a second call does nothing.
  virtual void restore() {}
};

}  // namespace sv
