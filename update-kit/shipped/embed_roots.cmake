# Writes OUTPUT: a C++ source that holds every certificate file under
# CERT_DIR (Debian's ca-certificates, as installed) as one PEM text.
file(GLOB certs "${CERT_DIR}/*.crt")
list(SORT certs)
list(LENGTH certs count)
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates under ${CERT_DIR}: install ca-certificates")
endif()
set(body "")
foreach(cert IN LISTS certs)
  file(READ "${cert}" pem)
  string(APPEND body "${pem}")
  if(NOT pem MATCHES "\n$")
    string(APPEND body "\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Generated from ${CERT_DIR} (${count} certificates); do not edit.\n"
  "#include \"update-kit/shipped/root_certificates.hpp\"\n"
  "namespace update_kit::shipped {\n"
  "extern const std::string_view kRootCertificatesPem;\n"
  "const std::string_view kRootCertificatesPem = R\"rkpem(${body})rkpem\";\n"
  "}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
