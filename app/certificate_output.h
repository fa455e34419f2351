#pragma once

#include <string>
#include <vector>

#include "attestation/cert_pem.h"
#include "model/attestation_certificate.h"

namespace tolvane::app {

// How fetched certificates are kept past the run (fetch --out DIR, --pem, --force).
struct CertificateOutput {
  std::string dir;     // empty: nothing is kept
  bool pem = false;    // PEM text instead of DER
  bool force = false;  // replace what is there (a link is replaced, never followed)
};

// "fido2-1.cer", "u2f-2.cer": the name of the `index`th (from 1) certificate of a list.
std::string CertificateFileName(const std::string& list, size_t index);

using attestation::PemCertificate;

// Writes each certificate of `list` ("fido2" or "u2f") into output.dir, owner-only, and appends
// the paths written to `written`. Stops at the first file it cannot write, with the reason in
// `error`; a file begun then is removed, and the files written before it stay (and are listed).
bool WriteCertificateFiles(const CertificateOutput& output, const std::string& list,
                           const std::vector<model::AttestationCertificate>& certificates,
                           std::vector<std::string>* written, std::string* error);

// Checks, before the key is asked for anything, that a fetch's certificates can be kept: the
// directory opens and takes a new file, and (without output.force) none of the names the fetch
// may write, "<list>-1.cer" to "<list>-<count>.cer", is taken. False with the reason in `error`,
// which names --force when it would help.
bool CheckCertificateOutput(const CertificateOutput& output, const std::string& list, size_t count,
                            std::string* error);

// Deletes the temporary files the fetch wrote and forgets their paths: a run leaves nothing in
// the temporary directory.
void RemoveTemporaryFiles(std::vector<model::AttestationCertificate>& certificates);

}  // namespace tolvane::app
