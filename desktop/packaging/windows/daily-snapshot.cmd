@echo off
rem Takes one Hushlog snapshot with this folder as the working directory, where the weekly
rem report and the collectors' state file belong; Task Scheduler starts it once a day.
cd /d "%~dp0"
hushlog-snapshot.exe
