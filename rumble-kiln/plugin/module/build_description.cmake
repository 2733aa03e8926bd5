# Writes the bundle's build description: cmake -DBINARY=<so> -DOUT=<json>
# -DVERSION=<version> -P build_description.cmake
file(SHA256 "${BINARY}" digest)
file(WRITE "${OUT}.tmp" "{\n  \"schema\": \"velmora.vst3-bundle.v1\",\n  \"product\": \"rumble-kiln\",\n  \"platform\": \"linux\",\n  \"version\": \"${VERSION}\",\n  \"binarySha256\": \"${digest}\"\n}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
