#pragma once
// The compiled kit tables, one source file per language (catalog_<code>.cpp):
// the kit catalog in English key order, then the dialog block. The spans are
// objects of other translation units, so code running during static
// initialisation must not read them; catalog.cpp reads them on first use.
#include <span>

#include "orvix-kit/i18n/catalog.hpp"

namespace orvix_kit::i18n {

extern const std::span<const CatalogEntry> kKitCatalogEn;
extern const std::span<const CatalogEntry> kKitCatalogZhCn;
extern const std::span<const CatalogEntry> kKitCatalogZhHant;
extern const std::span<const CatalogEntry> kKitCatalogJa;
extern const std::span<const CatalogEntry> kKitCatalogKo;
extern const std::span<const CatalogEntry> kKitCatalogDe;
extern const std::span<const CatalogEntry> kKitCatalogFr;
extern const std::span<const CatalogEntry> kKitCatalogEs;
extern const std::span<const CatalogEntry> kKitCatalogPt;
extern const std::span<const CatalogEntry> kKitCatalogRu;

extern const DialogTexts kDialogTextsEn;
extern const DialogTexts kDialogTextsZhCn;
extern const DialogTexts kDialogTextsZhHant;
extern const DialogTexts kDialogTextsJa;
extern const DialogTexts kDialogTextsKo;
extern const DialogTexts kDialogTextsDe;
extern const DialogTexts kDialogTextsFr;
extern const DialogTexts kDialogTextsEs;
extern const DialogTexts kDialogTextsPt;
extern const DialogTexts kDialogTextsRu;

}  // namespace orvix_kit::i18n
