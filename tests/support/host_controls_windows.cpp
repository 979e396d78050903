// The Windows build has no host platform layer: the test controls it would
// provide are stand-ins here, never reached, since every test that uses them
// skips itself first (MODELINFO_REQUIRE_HOST_LAYER).
