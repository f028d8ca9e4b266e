/** A module that exports nothing, as the modular Forge of 1.17 to 1.19 declares its launcher. */
module kestro.standin.sealed {}
