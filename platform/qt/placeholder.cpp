// Sources of the view are listed in CMakeLists.txt.
