# The Debian package (cpack -G DEB, or scripts/package.sh): the reader, the bench commands, the
# desktop entry, the icon and the AppStream metadata. Libraries are found by dpkg-shlibdeps;
# what the reader loads at run time without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moyexuan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "墨页轩 developers <moyexuan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for Chinese novels kept as TXT files")
set(CPACK_PACKAGE_DESCRIPTION "Moyexuan (墨页轩) splits a long novel kept as a .txt file into its chapters,\nlists them and shows one at a time, and opens every book where it was left.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# OpenCC's conversion tables, Qt's SQLite driver (the marks database), Qt's Chinese translations
# of its dialogs, and a font with the Chinese characters (any of the common ones).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libopencc-data, libqt6sql6-sqlite, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
# Read-aloud speaks through speech-dispatcher; without it the reader reads on and says what to
# install.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-speech-speechd-plugin, speech-dispatcher, speech-dispatcher-espeak-ng")
set(CPACK_STRIP_FILES ON)
include(CPack)
