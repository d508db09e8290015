namespace Download
{
	const var BASE_URL = "https://downloads.example.invalid/";
	const var lblProgress = Content.getComponent("lblProgress");
	const var pnlProgress = Content.getComponent("pnlProgress");
	const var btnCancel = Content.getComponent("btnCancel");

	reg currentDownload;
	reg queue = [];
	reg progress = 0.0;

	Server.setBaseURL(BASE_URL);
	Server.setTimeoutMessageString("The server did not answer in time.");

	const var progressTimer = Engine.createTimerObject();

	progressTimer.setTimerCallback(function()
	{
		if (isDefined(currentDownload))
		{
			progress = currentDownload.getProgress();
			lblProgress.set("text", Engine.doubleToString(progress * 100.0, 0) + "% - " + currentDownload.getStatusText());
			pnlProgress.repaint();
		}
	});

	pnlProgress.setPaintRoutine(function(g)
	{
		var a = this.getLocalBounds(0);
		g.setColour(LAF.PANEL);
		g.fillRoundedRectangle(a, 3.0);
		g.setColour(LAF.ACCENT);
		g.fillRoundedRectangle([a[0], a[1], a[2] * progress, a[3]], 3.0);
	});

	inline function startNext()
	{
		if (queue.length == 0)
		{
			progressTimer.stopTimer();
			lblProgress.set("text", "All downloads finished.");
			return;
		}

		local item = queue[0];
		queue.removeElement(0);

		local target = FileSystem.getFolder(FileSystem.Downloads).getChildFile(item.fileName);

		currentDownload = Server.downloadFile(item.url, {}, target, function()
		{
			if (this.data.finished)
			{
				if (this.data.success)
					Console.print("Downloaded " + this.data.fileName);
				else
					Console.print("Download failed: " + this.data.fileName);

				startNext();
			}
		});

		progressTimer.startTimer(100);
	}

	inline function enqueue(url, fileName)
	{
		queue.push({ "url": url, "fileName": fileName });

		if (!isDefined(currentDownload) || currentDownload.isFinished())
			startNext();
	}

	inline function onbtnCancelControl(component, value)
	{
		if (value && isDefined(currentDownload))
		{
			currentDownload.abort();
			queue.clear();
			progressTimer.stopTimer();
			lblProgress.set("text", "Cancelled.");
		}
	}

	btnCancel.setControlCallback(onbtnCancelControl);

	inline function requestLibraryList(callback)
	{
		Server.callWithGET("libraries/list.json", { "product": "Corvane", "version": Engine.getVersion() }, function(status, response)
		{
			if (status == 200 && isDefined(response.libraries))
				callback(response.libraries);
			else
				callback([]);
		});
	}
}
