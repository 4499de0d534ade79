# How the programs learn the import's extensions: viewer_route_by_extensions(LIST BUILT DIR) gives
# programs/object_route.cpp, of a target made in the folder DIR, the list ("*.3ds;*.obj;..." as the import library prints it) and
# whether plgconvert is built. A build without the library passes the list below: the library's
# own as Debian 12's gives it, only so that a model is told from a misnamed object file and gets
# the message that this build reads .plg files alone.
set(VIEWER_IMPORT_EXTENSIONS_WITHOUT_LIBRARY "*.3d;*.3ds;*.3mf;*.ac;*.ac3d;*.acc;*.amf;*.ase;*.ask;*.assbin;*.b3d;\
*.blend;*.bsp;*.bvh;*.cob;*.csm;*.dae;*.dxf;*.enff;*.fbx;*.glb;*.gltf;*.hmp;*.ifc;*.ifczip;*.iqm;*.irr;*.irrmesh;*.lwo;\
*.lws;*.lxo;*.md2;*.md3;*.md5anim;*.md5camera;*.md5mesh;*.mdc;*.mdl;*.mesh;*.mesh.xml;*.mot;*.ms3d;*.ndo;*.nff;*.obj;\
*.off;*.ogex;*.pk3;*.ply;*.pmx;*.prj;*.q3o;*.q3s;*.raw;*.scn;*.sib;*.smd;*.step;*.stl;*.stp;*.ter;*.uc;*.vta;*.x;*.x3d;\
*.x3db;*.xgl;*.xml;*.zae;*.zgl")

function(viewer_route_by_extensions list built directory)
  string(REPLACE "*." "" list "${list}")
  string(STRIP "${list}" list)
  string(REPLACE ";" "," list "${list}")  # a definition's value may not hold CMake's separator
  set_source_files_properties(${PROJECT_SOURCE_DIR}/programs/object_route.cpp
                              DIRECTORY ${directory}
                              PROPERTIES COMPILE_DEFINITIONS "VIEWER_IMPORT_EXTENSIONS=\"${list}\";VIEWER_IMPORT_BUILT=${built}")
endfunction()
