// Sources of this part of the platform are listed in CMakeLists.txt.
