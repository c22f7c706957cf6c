// Every symbol of the library comes from its layers; this file gives the target a source.
