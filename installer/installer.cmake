# Installer build: see installer/flowtab.nsi
