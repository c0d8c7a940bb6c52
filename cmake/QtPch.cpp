// The (empty) translation unit of the library that owns the shared precompiled Qt header.
